#pragma once

#include <QMap>
#include <QRectF>
#include <QString>
#include <QUrl>

// Small stateless helpers used across the program.
struct VQUtilities {
  // A new UUID as upper-case 8-4-4-4-12 hexadecimal text (36 characters).
  static QString makeGUID();
  // True when |a - b| <= epsilon.
  static bool compareFloat(double a, double b, double epsilon);
  // The "key=value" pairs of the URL's fragment, split at "&", taken as written (no percent-decoding).
  // A later key replaces an earlier one; a part without "=" is skipped; with more than one "=" the
  // value is the text between the first and the second.
  static QMap<QString, QString> parseFragmentsFromURL(const QUrl& url);
  // Opens the URL with the desktop's default handler (browser, mail program ...). Main thread only.
  static void openBrowserWithURL(const QUrl& url);

  // The factor that fits a inside b (the smaller of the width and height ratios, width on a tie).
  static double scaleToAspectFitRect(const QRectF& a, const QRectF& b);
  // a scaled by that factor and centred on b.
  static QRectF aspectFitRect(const QRectF& a, const QRectF& b);
  // The factor that makes a just cover b.
  static double scaleToAspectFitRectAround(const QRectF& a, const QRectF& b);
  // a scaled by the covering factor and centred on b.
  static QRectF aspectFitRectAround(const QRectF& a, const QRectF& b);
};
