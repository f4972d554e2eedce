// The desktop program's Qt resources live in the static library tessaly_resources; this makes
// sure they are linked in and registered. Safe to call more than once, from any thread.
#pragma once

void initTessalyResources();
