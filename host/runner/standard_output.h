#pragma once

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>
#include <string>

// Opens /dev/null on any of standard input, output and error that the
// program was started without, so that no file the program opens later
// takes one of their numbers and receives what is meant for them.
void openStandardDescriptors();

// Standard output kept for one document, such as the snapshot of
// "--snapshot -". Meanwhile the process's standard output descriptor points
// at standard error, so that everything else written to standard output,
// the program's lines and the plug-in's alike, goes there, and standard
// output holds the document alone.
class StandardOutputDocument {
public:
    // Throws std::runtime_error when standard output cannot be taken.
    StandardOutputDocument();
    // Gives standard output back.
    ~StandardOutputDocument();
    StandardOutputDocument(const StandardOutputDocument&) = delete;
    StandardOutputDocument& operator=(const StandardOutputDocument&) = delete;

    std::ostream& Document() { return document_; }

private:
    int documentFd_;
    __gnu_cxx::stdio_filebuf<char> buffer_;
    std::ostream document_;
};

// What the program and the plug-in write to std::cout, the log: the first
// write of it that fails is noted with the system's reason, so that the
// run can say so as for any other output.
class StandardOutputLog {
public:
    StandardOutputLog();
    ~StandardOutputLog();
    StandardOutputLog(const StandardOutputLog&) = delete;
    StandardOutputLog& operator=(const StandardOutputLog&) = delete;

    // Writes out what is buffered. Returns why the log could not be
    // written whole, or an empty text.
    std::string Failure();

private:
    class Watch;
    std::unique_ptr<Watch> watch_;
};
