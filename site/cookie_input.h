// The user's own cookie, given instead of a QR login: the text of a Netscape
// cookies.txt file (what browsers' export extensions write), or a line such as
// "SESSDATA=…; bili_jct=…" copied from a browser. The caller decides which,
// from whether the value it was given names an existing file, and reads the
// file; these only read text, so they are fuzzed.
#pragma once

#include <string>
#include <string_view>

#include "site/credentials.h"

namespace pindlewick::site {

// The site's cookies of a cookies.txt text: lines of seven tab-separated
// fields (domain, include-subdomains, path, secure, expiry, name, value);
// "#HttpOnly_" before the domain marks a cookie too, every other "#" line is a
// comment. Only cookies of bilibili.com or a subdomain of it are taken, never
// those of a look-alike ("evilbilibili.com", "bilibili.com.evil").
Credentials cookiesFromFile(std::string_view text);

// The cookies of a "name=value; name=value" line.
Credentials cookiesFromLine(std::string_view line);

// SESSDATA as the site issues it: a value given decoded (holding ',' or '*')
// has those encoded again (%2C, %2A); what is already encoded stays.
std::string sessdataAsIssued(std::string_view value);

// Whether a cookie can travel in a Cookie line as it is: a name of token
// characters and a value of visible ASCII characters other than ';'. Anything
// else could end the line early or add a header of its own, so it is never sent.
bool isSendable(const Cookie& cookie);

}  // namespace pindlewick::site
