#include "host/runner/trace.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <json/writer.h>

#include "host/bad_input.h"
#include "host/runner/runner_options.h"

namespace {

std::string hex(const HostBytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.data.size());
    for (const std::uint8_t byte : bytes.data) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

struct ToJson {
    Json::Value operator()(std::monostate) const { return Json::Value(); }
    Json::Value operator()(std::int64_t number) const { return Json::Value(Json::Int64(number)); }
    Json::Value operator()(double number) const { return Json::Value(number); }
    Json::Value operator()(bool flag) const { return Json::Value(flag); }
    Json::Value operator()(const std::string& text) const { return Json::Value(text); }
    Json::Value operator()(const HostBytes& bytes) const { return Json::Value(hex(bytes)); }
    Json::Value operator()(const HostWords& words) const
    {
        Json::Value list(Json::arrayValue);
        for (const std::int64_t word : words)
            list.append(Json::Int64(word));
        return list;
    }
};

// Compact, with texts left in UTF-8.
std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace

std::string traceLine(const HostCall& call)
{
    Json::Value args(Json::arrayValue);
    for (const HostArg& arg : call.args)
        args.append(std::visit(ToJson(), arg));
    // Written by hand so that "call" comes first; jsoncpp sorts its keys.
    return "{\"call\":" + compact(Json::Value(call.name)) + ",\"args\":" + compact(args) + "}";
}

TraceFile::TraceFile(const std::string& path, std::ostream* standardOutput)
    : out_(isStandardOutput(path) ? standardOutput : &file_)
{
    if (isStandardOutput(path))
        return;
    file_.open(path, std::ios::binary | std::ios::trunc);
    if (!file_)
        throw BadInput("cannot write trace file " + path + ": " + std::strerror(errno));
}

void TraceFile::Write(const HostCall& call) { *out_ << traceLine(call) << '\n'; }
