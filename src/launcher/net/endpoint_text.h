#pragma once
// Endpoint texts of the form host:port: the port is the decimal number after
// the last ':', everything before that ':' is the host.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The endpoint's port; 7777 when `text` is null or empty, has no ':', has
// nothing after its last ':', or names a port outside 1..65535. The number is
// read like atoi: leading digits, 0 when there are none.
int launcher_endpoint_port(const char* text);

// Rewrites `text` (a buffer of `size` bytes) as its host, ':' and `port`.
// The host is the text before the last ':' (all of it without one), cut to
// 63 bytes; an empty host becomes "0.0.0.0". -1 without writing when `text`
// is null, `size` is below 4 or `port` is outside 1..65535; otherwise 0 when
// the result fitted, -1 when it had to be cut to fit.
int launcher_endpoint_set_port(char* text, size_t size, int port);

#ifdef __cplusplus
}
#endif
