// pindlewick-cli login [--cookie VALUE] | logout | status, each with
// [--site BASE] [--proxy URL | --no-proxy]: the account's three commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pindlewick {

// Whether arguments name an account command.
bool isAccountCommand(const std::vector<std::string>& arguments);

// Runs it: the exit status (0 done, 1 the login failed, 2 usage).
int runAccountCommand(const std::vector<std::string>& arguments);

}  // namespace pindlewick
