// The desktop program's Qt resources live in the static library tessaly_resources; this makes
// sure they are linked in and registered. Safe to call more than once, from any thread.
#pragma once

void initTessalyResources();

class QIcon;
// The program's icon ":app.ico", read once (GUI thread): the window icon and the tray's share it.
const QIcon& programIcon();
