// Reads every file named in a NUL-separated list on standard input into one reused buffer and
// prints the number of bytes read: the plain reading that the scan benchmarks compare a scan
// with (cat is no fair reference here: on some kernels it copies to /dev/null slowly).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main() {
  std::vector<char> buffer(1 << 20);
  std::string path;
  unsigned long long total = 0;
  while (std::getline(std::cin, path, '\0')) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(path.c_str());
      return 1;
    }
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      total += static_cast<unsigned long long>(n);
    }
    ::close(fd);
  }
  std::printf("%llu\n", total);
}
