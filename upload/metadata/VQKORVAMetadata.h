#pragma once

#include "upload/metadata/Rating.h"

#include <QString>

// What the user says about one upload. The upload sheet fills it from its form; the web API client
// decides which of the fields reach the wire for the account at hand.
class VQKORVAMetadata {
 public:
  VQKORVAMetadata() = default;
  VQKORVAMetadata(const QString& sourceURLString, const QString& tags, const QString& username,
                  const QString& channelID, qint64 rating, bool isHidden);

  QString sourceURLString() const { return m_sourceURLString; }
  void setSourceURLString(const QString& value) { m_sourceURLString = value; }
  QString tags() const { return m_tags; }
  void setTags(const QString& value) { m_tags = value; }
  QString username() const { return m_username; }
  void setUsername(const QString& value) { m_username = value; }
  QString channelID() const { return m_channelID; }
  void setChannelID(const QString& value) { m_channelID = value; }
  qint64 rating() const { return m_rating; }
  void setRating(qint64 value) { m_rating = value; }
  bool isHidden() const { return m_isHidden; }
  void setIsHidden(bool value) { m_isHidden = value; }

  // The rating as the service spells it: "g", "pg", "pg-13", "r"; empty for unrated or unknown values.
  QString ratingString() const;

  // Field by field; strings compare as canonically equivalent Unicode (composed or decomposed
  // accents alike), without case folding or trimming.
  bool isEqualToMetadata(const VQKORVAMetadata& other) const;

 private:
  QString m_sourceURLString;
  QString m_tags;
  QString m_username;
  QString m_channelID;
  qint64 m_rating = RatingUnrated;
  bool m_isHidden = false;
};
