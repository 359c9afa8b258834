#include "tests/support/DesktopTools.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

namespace korva::test::desktop {

QString runTool(const QStringList& command, std::chrono::seconds limit) {
  QProcess tool;
  tool.start(QStringLiteral("timeout"), QStringList{QString::number(limit.count())} + command);
  tool.waitForFinished(static_cast<int>((limit.count() + 10) * 1000));
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString findWindow(const QString& pattern, std::chrono::seconds wait) {
  QElapsedTimer clock;
  clock.start();
  QString found;
  while (found.isEmpty() && clock.elapsed() < std::chrono::milliseconds(wait).count()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(wait - std::chrono::milliseconds(clock.elapsed()));
    found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", pattern},
                    std::max(left, std::chrono::seconds(1)));
  }
  return found.split('\n').first();
}

QRect windowGeometry(const QString& window) {
  const QString shell = runTool({"xdotool", "getwindowgeometry", "--shell", window});
  const auto value = [&](const QString& key) {
    const auto match =
        QRegularExpression("^" + key + "=(-?\\d+)$", QRegularExpression::MultilineOption).match(shell);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QString frameExtents(const QString& window) {
  const QString out =
      runTool({QStringLiteral("xprop"), QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
  return out.contains('=') ? out.section('=', 1).trimmed() : QString();
}

}  // namespace korva::test::desktop
