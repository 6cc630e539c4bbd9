#pragma once

// The number of file descriptors this process holds open now (the entries
// of /proc/self/fd, the listing's own and "." and ".." included, so only
// differences between two counts mean anything).
int openFiles();
