// Prints what a started program received: its open descriptors, then its
// blocked and ignored signal sets as /proc shows them.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

int main() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return 1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
  }
  fds.erase(dirfd(d));
  closedir(d);
  std::string linea = "fds";
  for (int fd : fds) linea += " " + std::to_string(fd);
  std::printf("%s\n", linea.c_str());
  std::ifstream status("/proc/self/status");
  for (std::string l; std::getline(status, l);) {
    if (l.rfind("SigBlk:", 0) == 0 || l.rfind("SigIgn:", 0) == 0) std::printf("%s\n", l.c_str());
  }
  return 0;
}
