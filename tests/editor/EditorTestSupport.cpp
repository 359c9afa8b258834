#include "tests/editor/EditorTestSupport.h"

#include "app/core/VQFileManager.h"
#include "app/library/VQRecording.h"

#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QProcess>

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
  return waitUntil([] {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    xprop.waitForFinished(10000);
    return xprop.readAllStandardOutput().contains("window id");
  });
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
