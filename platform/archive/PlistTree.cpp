#include "platform/archive/PlistTree.h"

#include <bit>

namespace platform::archive {

PlistTree::Node PlistTree::add(Type type, quint32 index, quint64 bits) {
  m_nodes.push_back({type, index, bits});
  return Node(m_nodes.size() - 1);
}

PlistTree::Node PlistTree::real(double value) { return add(Type::Real, 0, std::bit_cast<quint64>(value)); }

double PlistTree::realValue(Node node) const { return std::bit_cast<double>(m_nodes[node].bits); }

PlistTree::Node PlistTree::string(const QString& text) {
  m_texts.push_back(text);
  return add(Type::String, quint32(m_texts.size() - 1), 0);
}

PlistTree::Node PlistTree::data(const QByteArray& bytes) {
  m_bytes.push_back(bytes);
  return add(Type::Data, quint32(m_bytes.size() - 1), 0);
}

PlistTree::Node PlistTree::array() {
  m_containers.emplace_back();
  return add(Type::Array, quint32(m_containers.size() - 1), 0);
}

PlistTree::Node PlistTree::dictionary() {
  m_containers.emplace_back();
  return add(Type::Dictionary, quint32(m_containers.size() - 1), 0);
}

void PlistTree::append(Node array, Node item) { m_containers[m_nodes[array].index].values.push_back(item); }

void PlistTree::set(Node dictionary, const QString& key, Node value) {
  Container& container = m_containers[m_nodes[dictionary].index];
  for (size_t i = 0; i < container.keys.size(); ++i) {
    if (container.keys[i] == key) {
      container.values[i] = value;
      return;
    }
  }
  container.keys.push_back(key);
  container.values.push_back(value);
}

}  // namespace platform::archive
