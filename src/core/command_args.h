#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/record.h"
#include "core/result.h"

// The argument object of a page call and the decoding of one page value out of it.
namespace teroa {

struct CommandArgs {
    json::Value value;           // normally an object; any other value has no keys
    bool bytes_payload = false;  // the call carried raw bytes, which no command accepts
};

inline Failure invalid_command_args(std::string_view key, std::string_view command,
                                    const std::string& detail) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                "`: " + detail);
}

namespace detail {
// The value under `key`, or null when the argument object is not an object or lacks the key.
inline const json::Value* command_arg_value(const CommandArgs& args, std::string_view key) {
    return args.value.find(key);
}
}  // namespace detail

// A required page value ("input", "count", "url").
template <class T>
Result<T> decode_command_input(const CommandArgs& args, std::string_view command, std::string_view key) {
    if (args.bytes_payload)
        return invalid_command_args(key, command,
                                    "command " + std::string(command) + " expected a value for key " +
                                        std::string(key) + " but the IPC call used a bytes payload");
    const json::Value* value = detail::command_arg_value(args, key);
    if (value == nullptr)
        return invalid_command_args(
            key, command, "command " + std::string(command) + " missing required key " + std::string(key));
    Result<T> decoded = record::decode<T>(*value);
    if (!decoded.ok()) return invalid_command_args(key, command, decoded.error());
    return decoded;
}

// An optional page value: an absent key and null both give no value.
template <class T>
Result<std::optional<T>> decode_optional_command_input(const CommandArgs& args, std::string_view command,
                                                       std::string_view key) {
    if (args.bytes_payload)
        return invalid_command_args(key, command,
                                    "command " + std::string(command) + " expected a value for key " +
                                        std::string(key) + " but the IPC call used a bytes payload");
    const json::Value* value = detail::command_arg_value(args, key);
    if (value == nullptr || value->is_null()) return std::optional<T>{};
    Result<T> decoded = record::decode<T>(*value);
    if (!decoded.ok()) return invalid_command_args(key, command, decoded.error());
    return std::optional<T>{std::move(decoded).value()};
}

}  // namespace teroa
