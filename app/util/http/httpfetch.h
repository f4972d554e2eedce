// The entry point of the HTTP module libtessaly_http.so (httpfetch.cpp): Httper::fetch finds it by
// this name and calls it through a pointer of this type.
#pragma once

#include <QString>

#include <atomic>

#include "app/util/httper.h"

// A GET of url into *out, as Httper::fetch describes it.
extern "C" void tessalyHttpFetch(const QString& url, int timeoutMs, const std::atomic<bool>* cancel, HttpResult* out);
