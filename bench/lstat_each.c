/* One lstat per line of standard input (a path per line, as `rg --files`
 * prints them): the metadata half of the walk floor. Prints how many paths
 * it examined. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

int main(void) {
  char* line = NULL;
  size_t capacity = 0;
  ssize_t length;
  long examined = 0;
  long long bytes = 0;
  struct stat st;
  while ((length = getline(&line, &capacity, stdin)) > 0) {
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    if (lstat(line, &st) == 0) {
      bytes += st.st_size;
      ++examined;
    }
  }
  free(line);
  printf("examined=%ld bytes=%lld\n", examined, bytes);
  return 0;
}
