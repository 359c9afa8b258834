#include "upload/metadata/VQKORVAMetadata.h"

namespace {

bool canonicallyEqual(const QString& a, const QString& b) {
  return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

}  // namespace

VQKORVAMetadata::VQKORVAMetadata(const QString& sourceURLString, const QString& tags, const QString& username,
                                 const QString& channelID, qint64 rating, bool isHidden)
    : m_sourceURLString(sourceURLString),
      m_tags(tags),
      m_username(username),
      m_channelID(channelID),
      m_rating(rating),
      m_isHidden(isHidden) {}

QString VQKORVAMetadata::ratingString() const {
  switch (m_rating) {
    case RatingG:
      return QStringLiteral("g");
    case RatingPG:
      return QStringLiteral("pg");
    case RatingPG13:
      return QStringLiteral("pg-13");
    case RatingR:
      return QStringLiteral("r");
    default:
      return QString();
  }
}

bool VQKORVAMetadata::isEqualToMetadata(const VQKORVAMetadata& other) const {
  return canonicallyEqual(m_username, other.m_username) && canonicallyEqual(m_channelID, other.m_channelID) &&
         canonicallyEqual(m_tags, other.m_tags) &&
         canonicallyEqual(m_sourceURLString, other.m_sourceURLString) && m_rating == other.m_rating &&
         m_isHidden == other.m_isHidden;
}
