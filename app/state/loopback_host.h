#pragma once

// Whether a URL's host names this machine: "localhost", an IPv4 address in 127.0.0.0/8 written
// as four numbers, or "::1". A name that merely starts like one ("127.example.com") does not.
// Used wherever something may go unencrypted or leave the machine only when it stays local.

#include <QString>

namespace zentra {

bool isLoopbackHost(const QString& host);

}  // namespace zentra
