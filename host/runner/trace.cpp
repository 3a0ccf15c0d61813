/*
 * Turns a host call into one line of JSON and sends it to the trace output while the run goes on.
 * TraceFile::Write passes on what traceLine builds; the OutputFile it refers to keeps the note of
 * a failed write, so TraceFile has no failure state of its own.
 */
#include "host/runner/trace.h"

#include <ostream>

#include <json/writer.h>

namespace {

std::string hex(const HostBytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.data.size());
    for (const std::uint8_t byte : bytes.data) {
        // The high half comes first and zeros are kept: 0x05 gives 05, so every byte takes two
        // digits.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// For std::visit: one overload for each kind of argument, with std::monostate becoming null.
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

void TraceFile::Write(const HostCall& call)
{
    // Looked up before the write, so that onFailure_ is called when the trace turns from whole to
    // failed and not again for each later line.
    const bool failedBefore = Failed();
    output_.Stream() << traceLine(call) << '\n';
    output_.CheckStream();
    if (!failedBefore && Failed() && onFailure_)
        onFailure_(output_.NotedFailure());
}
