#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/command_call.h"

// The 96 commands that the pages may call: what each reads of the page's argument, which shared
// objects it is given and in what order, what it replies, where it runs, and its wrapper once its
// body exists. A name without a wrapper is not routed: the framework answers it as unknown.
namespace teroa::app {

enum class ArgSource { none, input, optional_input, count, url };
enum class Runs { call, task };

using CommandWrapper = CommandReply (*)(CommandCall& call);

struct CommandSpec {
    std::string_view name;
    ArgSource source;
    std::string_view input_record;        // the record "input" decodes into; empty for other sources
    std::vector<std::string_view> given;  // state keys, in the order they are taken
    std::string_view reply;
    Runs runs;
    CommandWrapper wrapper;  // null: not routed yet
};

const std::vector<CommandSpec>& command_table();
// Exact, case-sensitive match of the whole name; null when there is no such command.
const CommandSpec* find_command(std::string_view name);

}  // namespace teroa::app
