#include "render/template_copy.h"

#include <stdio.h>

#include "platform/platform.h"
#include "run/state.h"
#include "store/support_file.h"

void copy_template() {
  while (read_support_line() > 0) {
    fputs(line_buffer, stdout);
    putchar('\n');
  }
  text_close(support_file);
}
