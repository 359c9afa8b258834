#include "app/core/VQShellScript.h"

#include <QProcess>

bool VQShellScript::execute(const QStringList& arguments) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QStringLiteral("/bin/sh"), arguments);
  process.waitForFinished(-1);
  return true;
}
