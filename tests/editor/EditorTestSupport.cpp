#include "tests/editor/EditorTestSupport.h"

#include "app/core/VQFileManager.h"
#include "app/library/VQRecording.h"

#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <QWidget>

namespace korva::test::editor {

QString xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  tool.waitForFinished(30000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

bool startWindowManager() {
  static QProcess* manager = nullptr;
  if (manager != nullptr) {
    return true;
  }
  manager = new QProcess;
  manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  manager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  if (!manager->waitForStarted(10000)) {
    return false;
  }
  // A manager that runs announces itself on the root window.
  const bool announced = waitUntil([] {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    xprop.waitForFinished(10000);
    return xprop.readAllStandardOutput().contains("window id");
  });
  if (!announced) {
    return false;
  }
  // It announces itself before its start-up is over, and on a loaded machine the first window shown
  // right after was, now and then, never mapped while every later one was. A probe is shown, anew each
  // time, until the manager maps one: from then on it is handling windows.
  for (int attempt = 0; attempt < 6; ++attempt) {
    QWidget probe;
    probe.resize(16, 16);
    probe.show();
    if (QTest::qWaitForWindowExposed(&probe, 10000)) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<VQRecording> makeRecording(int width, int height, int frameCount, double fps) {
  const QUrl url = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension(QStringLiteral("mp4"));
  TestMovieOptions options;
  options.width = width;
  options.height = height;
  options.frameCount = frameCount;
  options.fps = fps;
  QString error;
  EXPECT_TRUE(makeTestMovie(url.toLocalFile(), options, &error)) << error.toStdString();
  return VQRecording::recordingWithURL(url);
}

}  // namespace korva::test::editor
