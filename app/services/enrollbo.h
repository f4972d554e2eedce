// EnrollBO: copies a newly enrolled template from its module page into the database, so that
// identified fingers can be verified against it and the module can be rewritten from it later.
// Called from the enrolment callbacks on the enrol worker's thread.
#pragma once

#include <string>

class DbHelper;

class EnrollBO {
 public:
  // The process-wide object on DbHelper::instance().
  static EnrollBO* instance();
  explicit EnrollBO(DbHelper* db = nullptr);

  // Reads the template of the module page (under the device mutex) and stores it as the
  // template of (sid, hand, finger), replacing an earlier one in one step. False when the
  // template cannot be read (the database is untouched) or cannot be stored (the earlier
  // template, if any, is kept).
  bool saveEnrolledTemplate(int page, const std::string& sid, int hand, int finger);

 private:
  DbHelper* database();
  DbHelper* db_;
};
