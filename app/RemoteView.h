#pragma once

#include <QString>

// The outside remote-view program Telvane, kept in <program folder>/Telvane/.
QString remoteViewProgramPath(const QString& programFolder);
// The executable name by which a running instance is recognised.
QString remoteViewExecutableName();

// Ends the first running process (in process-table order) whose executable
// name is exactly the remote view's; does nothing when none runs.
void EndRunningRemoteView();
// Ends a running remote view, then starts `program` with the words of
// `argumentText` (split at single spaces) as its arguments. No shell is
// involved and the program is not waited for. False when it could not start.
bool StartRemoteView(const QString& program, const QString& argumentText);
