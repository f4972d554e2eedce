// ControlCenterBO: starts the programs that the current user tied to one of their fingers.
// Called from the control centre's identify callback on the application identify worker.
#pragma once

class DbHelper;
class SettingsStore;

class ControlCenterBO {
 public:
  // The process-wide object on DbHelper::instance() and SettingsStore::instance().
  static ControlCenterBO* instance();
  ControlCenterBO(DbHelper* db = nullptr, SettingsStore* settings = nullptr);

  // Starts, in stored order and without waiting for any of them, every program of the finger's
  // application group of the current user (platform::shellOpen: "appPath" and "args" exactly as
  // stored, no shell). An entry whose "appPath" is blank is skipped; a failed start or an
  // exception in one entry is logged and the next entry goes on. Returns the number of entries in
  // the group, skipped and failed ones included; 0 (nothing started) when the current user has
  // no row in the database.
  int startApp(int hand, int finger);

 private:
  DbHelper* db_;
  SettingsStore* settings_;
};
