#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace platform::archive {

// A property list as the archive writer builds it, in a few flat tables: strings keep every UTF-16
// unit they hold (a leading U+FEFF, NUL, a lone surrogate), which the property-list library's C API,
// holding text as NUL-terminated UTF-8, cannot.
//
//   PlistTree tree;
//   const PlistTree::Node top = tree.dictionary();
//   tree.set(top, QStringLiteral("name"), tree.string(QStringLiteral("clip")));
//   QByteArray bytes = writeBinaryPlist(tree, top);
class PlistTree {
 public:
  using Node = quint32;
  enum class Type : quint8 { Bool, Integer, Real, String, Data, Uid, Array, Dictionary };

  Node boolean(bool value) { return add(Type::Bool, 0, value ? 1 : 0); }
  // Signed numbers are stored as their 64-bit two's complement.
  Node integer(qint64 value) { return add(Type::Integer, 0, quint64(value)); }
  Node real(double value);
  Node string(const QString& text);
  Node data(const QByteArray& bytes);
  Node uid(quint64 value) { return add(Type::Uid, 0, value); }
  Node array();
  Node dictionary();

  void append(Node array, Node item);
  // Sets a key of a dictionary; a key set again keeps its place and takes the new value.
  void set(Node dictionary, const QString& key, Node value);

  Type type(Node node) const { return m_nodes[node].type; }
  quint64 bits(Node node) const { return m_nodes[node].bits; }  // bool, integer, real, uid
  double realValue(Node node) const;
  QStringView text(Node node) const { return m_texts[m_nodes[node].index]; }
  const QByteArray& bytes(Node node) const { return m_bytes[m_nodes[node].index]; }
  // A container's values in order; a dictionary's keys beside them.
  const std::vector<Node>& values(Node container) const {
    return m_containers[m_nodes[container].index].values;
  }
  const std::vector<QString>& keys(Node dictionary) const {
    return m_containers[m_nodes[dictionary].index].keys;
  }
  size_t size() const { return m_nodes.size(); }

 private:
  struct Item {
    Type type;
    quint32 index;  // into m_texts, m_bytes or m_containers
    quint64 bits;
  };
  struct Container {
    std::vector<Node> values;
    std::vector<QString> keys;  // a dictionary's, one for each value
  };

  Node add(Type type, quint32 index, quint64 bits);

  std::vector<Item> m_nodes;
  std::vector<QString> m_texts;
  std::vector<QByteArray> m_bytes;
  std::vector<Container> m_containers;
};

}  // namespace platform::archive
