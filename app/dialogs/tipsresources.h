// The tip windows' pictures (":/kovaImages/..."), kept in the static dialogs library.
#pragma once

// Registers them; any number of calls.
void initTipsResources();
