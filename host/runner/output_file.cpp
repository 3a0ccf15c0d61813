/*
 * Sends one output to a stream it is handed, straight into an existing special file, or to a new
 * file beside the target that is later renamed over it. The constructor picks the route and
 * newFile_ records it: while that is empty, CheckPlace, Commit and the unlink in the destructor
 * have nothing to do. The first failure noted stays in failure_ and is what Finish returns. The
 * order is writing, Finish once, CheckPlace, then Commit, which does not consult failure_ itself.
 */
#include "host/runner/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/bad_input.h"
#include "host/link_route.h"
#include "host/runner/runner_options.h"

namespace {

// A stream that failed without a system error says so.
std::string systemReason(int error)
{
    return error != 0 ? std::strerror(error) : "the write failed";
}

// What a new file is given: read and write for all, less the umask.
mode_t newFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once. A mask of
    // 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::string& what,
                       std::ostream* standardOutput)
    : path_(path), what_(what), file_(nullptr),
      out_(isStandardOutput(path) ? standardOutput : &file_)
{
    if (isStandardOutput(path))
        return;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // stat follows links, so a link whose target is missing ends in ENOENT too, and the new
        // file is then made for the link's target.
        if (errno != ENOENT)
            throw BadInput(Failure(std::strerror(errno)));
        OpenBeside(followLinks(path).path, newFileMode());
    } else if (S_ISDIR(status.st_mode)) {
        throw BadInput(Name() + " is a directory");
    } else if (S_ISREG(status.st_mode)) {
        OpenBeside(followLinks(path).path, status.st_mode & 07777);
    } else {
        OpenInPlace();
    }
}

OutputFile::~OutputFile()
{
    file_.rdbuf(nullptr);
    buffer_.reset();
    if (!newFile_.empty())
        unlink(newFile_.c_str());
}

void OutputFile::OpenInPlace()
{
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw BadInput(Failure(std::strerror(errno)));
    Attach(fd);
}

void OutputFile::OpenBeside(const std::string& target, unsigned int mode)
{
    const std::filesystem::path place(target);
    const std::string folder = place.parent_path().string();
    std::string name = folder + "/." + place.filename().string() + ".XXXXXX";
    // mkostemp writes the name it chose over the X's in name and makes the file with mode 0600,
    // hence the fchmod below, which the umask does not touch.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw BadInput(Failure("cannot make a file in " + folder + ": " + std::strerror(errno)));
    removedBySecondStop_.emplace(name);
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        // The reason is kept before close and unlink can change errno. The destructor does not run
        // when the constructor throws, so the file has to be removed here.
        const std::string why = std::strerror(errno);
        close(fd);
        unlink(name.c_str());
        throw BadInput(Failure("cannot set the permissions of " + name + ": " + why));
    }
    target_ = target;
    newFile_ = name;
    Attach(fd);
}

// The buffer owns the descriptor from here on.
void OutputFile::Attach(int fd)
{
    buffer_ =
        std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out | std::ios::binary);
    // This also clears the error state file_ has had since it was constructed without a buffer.
    file_.rdbuf(buffer_.get());
}

void OutputFile::CheckStream()
{
    if (failure_.empty() && !*out_)
        failure_ = Failure(systemReason(errno));
}

void OutputFile::Fail(const std::string& why)
{
    if (failure_.empty())
        failure_ = Failure(why);
}

std::string OutputFile::Finish()
{
    if (failure_.empty()) {
        out_->flush();
        CheckStream();
    }
    if (buffer_ == nullptr)
        return failure_;
    // On the disk before it replaces the file, so that a crash leaves one
    // of the two whole.
    if (failure_.empty() && !newFile_.empty() && fsync(buffer_->fd()) != 0)
        failure_ = Failure(std::strerror(errno));
    if (buffer_->close() == nullptr && failure_.empty())
        failure_ = Failure(systemReason(errno));
    // Without a buffer file_ is in an error state, so a later CheckStream or Finish would note a
    // failure for a file that is whole.
    file_.rdbuf(nullptr);
    buffer_.reset();
    return failure_;
}

// The folder or the target may have changed during the run.
std::string OutputFile::CheckPlace() const
{
    if (newFile_.empty())
        return "";
    const std::string folder = std::filesystem::path(newFile_).parent_path().string();
    struct stat status {};
    if (lstat(newFile_.c_str(), &status) != 0 || access(folder.c_str(), W_OK | X_OK) != 0)
        return RenameFailure(errno);
    if (lstat(target_.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return RenameFailure(EISDIR);
    return "";
}

std::string OutputFile::Commit()
{
    if (newFile_.empty())
        return "";
    if (rename(newFile_.c_str(), target_.c_str()) != 0)
        return RenameFailure(errno);
    removedBySecondStop_.reset();
    // From here the destructor leaves the file alone and another Commit does nothing. After a
    // failed rename the name stays set, so the destructor still removes the new file.
    newFile_.clear();
    return "";
}

std::string OutputFile::Name() const
{
    return isStandardOutput(path_) ? what_ + " to standard output" : what_ + " file " + path_;
}

std::string OutputFile::Failure(const std::string& why) const
{
    return "cannot write " + Name() + ": " + why;
}

std::string OutputFile::RenameFailure(int error) const
{
    return Failure("cannot rename " + newFile_ + " into place: " + std::strerror(error));
}
