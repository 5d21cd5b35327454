// A report file of the application (OUTPUT file, --output) that never leaves a damaged or empty report.
//
// Owner: host kernel save. Callers: host/app (the session driver).
// The report is written to a temporary file beside the target and renamed over it: a JSON or HTML report
// when it is whole (Commit), so that until then the old report stays; a text report at once when it is
// opened (Publish), so that each command's text reaches it as the command ends. A symbolic link at the
// target is replaced, never followed. A report that is not committed is removed with its temporary file
// (JSON, HTML) or kept as far as it was written (text).
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace hostk {

class ReportFile {
  public:
    //! Makes the temporary file. Throws UserError ("cannot write PATH: reason") when it cannot.
    explicit ReportFile(const std::string& target);
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile();

    std::ostream& Stream();
    //! Renames the temporary file over the target now; writes go on into it. Throws UserError.
    void Publish();
    //! Flushes and syncs what was written and, unless published, renames it over the target. Throws
    //! UserError with the reason (a full disk, a folder that went away); the target is then untouched.
    void Commit();
    const std::string& Target() const { return target_; }

  private:
    struct Impl;
    std::string target_;
    std::unique_ptr<Impl> impl_;
};

} // namespace hostk
