#pragma once

#include <ext/stdio_filebuf.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "host/runner/stop_signal.h"

// Where one output goes, opened before the device is created, so that an
// output that cannot be written stops the program before anything happens.
//
// A regular file, or one that does not exist yet, is written to a new file
// beside it (".NAME.XXXXXX"), which Commit renames into place: the file is
// then either whole or as it was. A link is followed to its target, which
// is replaced, or made when it does not exist yet; a replaced file keeps
// its permissions. Standard output ("-") and a file that is no
// regular file (a terminal, a pipe, /dev/null) are written as the output
// is made, and cannot be taken back. A second stop removes the new file.
class OutputFile {
public:
    // what names the output in messages: "snapshot", "record", "trace".
    // Throws BadInput when the output cannot go to path.
    OutputFile(const std::string& path, const std::string& what, std::ostream* standardOutput);
    // Removes a new file that was not renamed into place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream() { return *out_; }

    // Notes the first failure of the stream and the system's reason for
    // it; to be called right after writing, while errno still holds it.
    void CheckStream();

    // Notes that the output could not be made, and why.
    void Fail(const std::string& why);

    // Why the output cannot be written, once a failure is noted; empty
    // until then.
    const std::string& NotedFailure() const { return failure_; }

    // Writes out what is buffered and closes a file. Returns why the output
    // could not be written, or an empty text when it is whole.
    std::string Finish();

    // Whether Commit can still rename the new file into place, as far as
    // can be known before: its folder still holds it and can be written,
    // and the target has not become a directory. Returns why not, or an
    // empty text.
    std::string CheckPlace() const;

    // Renames the new file into place; returns why it could not, or an
    // empty text.
    std::string Commit();

    // "snapshot file /tmp/s.json", "trace to standard output"
    std::string Name() const;

private:
    void OpenInPlace();
    void OpenBeside(const std::string& target, unsigned int mode);
    void Attach(int fd);
    std::string Failure(const std::string& why) const;
    std::string RenameFailure(int error) const;

    std::string path_;
    std::string what_;
    std::string target_;   // where the new file goes
    std::string newFile_;  // empty when written in place
    std::optional<RemovedBySecondStop> removedBySecondStop_;  // newFile_
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
    std::ostream file_;
    std::ostream* out_;
    std::string failure_;
};
