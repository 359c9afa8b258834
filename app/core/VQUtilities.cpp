#include "app/core/VQUtilities.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUuid>

#include <cmath>

QString VQUtilities::makeGUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

bool VQUtilities::compareFloat(double a, double b, double epsilon) { return std::fabs(a - b) <= epsilon; }

QMap<QString, QString> VQUtilities::parseFragmentsFromURL(const QUrl& url) {
  QMap<QString, QString> result;
  const QString fragment = url.fragment(QUrl::FullyEncoded);
  if (fragment.isEmpty()) {
    return result;
  }
  for (const QString& part : fragment.split('&')) {
    const QStringList pieces = part.split('=');
    if (pieces.size() < 2) {
      continue;  // no value to take
    }
    result.insert(pieces.at(0), pieces.at(1));
  }
  return result;
}

void VQUtilities::openBrowserWithURL(const QUrl& url) { QDesktopServices::openUrl(url); }

double VQUtilities::scaleToAspectFitRect(const QRectF& a, const QRectF& b) {
  const double s = b.width() / a.width();
  if (b.height() >= a.height() * s) {
    return s;
  }
  return b.height() / a.height();
}

namespace {

QRectF scaledAndCentred(const QRectF& a, const QRectF& b, double s) {
  const double width = a.width() * s;
  const double height = a.height() * s;
  return QRectF(b.center().x() - 0.5 * width, b.center().y() - 0.5 * height, width, height);
}

}  // namespace

QRectF VQUtilities::aspectFitRect(const QRectF& a, const QRectF& b) {
  return scaledAndCentred(a, b, scaleToAspectFitRect(a, b));
}

double VQUtilities::scaleToAspectFitRectAround(const QRectF& a, const QRectF& b) {
  return 1.0 / scaleToAspectFitRect(b, a);
}

QRectF VQUtilities::aspectFitRectAround(const QRectF& a, const QRectF& b) {
  return scaledAndCentred(a, b, scaleToAspectFitRectAround(a, b));
}
