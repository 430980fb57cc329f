// The command line of a launch: options found anywhere in the argument text,
// values running to the next "--", laid into Configuration.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "toolkit/libs/base/ascii.h"

namespace korvelconnect {

class Configuration;

enum CommandMode : int32_t {
    COMMAND_NONE = 0,
    COMMAND_EXIT = 1,
    COMMAND_CLOSE = 2,
    COMMAND_CONFIGURATOR = 3,
    COMMAND_SSL_STATUS = 4,
};

// What a launch hands to the main dialog besides Configuration.
struct LaunchOptions {
    std::string file;  // the "--file=" settings-file path
    std::string login;
    std::string password;
    int32_t commandMode = COMMAND_NONE;
};

// The argument text: the arguments after the program's own path, joined by
// one blank. The program path is left out, so that a folder name holding an
// option text does not act as one.
std::string commandArguments(int argc, char** argv);

// The value of the option `name` (which ends in "="): absent when the name
// does not occur; else from after the name to one character before the next
// "--", or to the end of the text.
bool findValueOption(const std::string& text, const std::string& name, std::string& value);

// An option of the command line. A value option's name ends in "=" and its
// value is found by findValueOption; a switch or a command is given when its
// name occurs anywhere in the argument text (its value is then empty).
struct CommandLineOption {
    const char* name;
    void (*apply)(const std::string& value, Configuration& config, LaunchOptions& launch);

    bool takesValue() const noexcept;
};

// Every option the program knows, in the order they are applied: of the
// commands, the last one given wins.
std::span<const CommandLineOption> commandLineOptions() noexcept;

// Reads every option of the argument text into `config` and returns the rest.
LaunchOptions applyCommandLine(const std::string& text, Configuration& config);

// Numbers in options read as the C library's atoi does, clamped to 32 bits.
using p2ptoolkit::atoiClamped;

// Overwrites the value of a "--password=" argument in the argument vector, so
// that the password does not stay readable in the process list.
void hidePasswordArgument(int argc, char** argv);

}  // namespace korvelconnect
