#pragma once

#include <QString>

#include <memory>

class VQRecording;

namespace korva::test::editor {

// Starts openbox on the test's display (once per test program) and waits until it manages windows.
bool startWindowManager();

// A ready recording of a test movie in the documents folder (frame i shows testFrameColor(i)).
std::shared_ptr<VQRecording> makeRecording(int width, int height, int frameCount, double fps);

// Runs xdotool with the arguments; its trimmed standard output.
QString xdotool(const QStringList& arguments);

}  // namespace korva::test::editor
