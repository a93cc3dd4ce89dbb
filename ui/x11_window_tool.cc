// Test helper: closes a window the way a window manager does (WM_DELETE_WINDOW), or counts
// the pixels of one colour in it or in a rectangle of it.
// Usage: x11_window_tool close WID | count WID RRGGBB [X Y WIDTH HEIGHT]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int close_window(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  if (XSendEvent(display, window, False, NoEventMask, &event) == 0) return 1;
  // XSync waits until the server has handled the send, so the event goes out before main closes
  // the display.
  XSync(display, False);
  return 0;
}

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;  // 0: the whole window
  int height = 0;
};

// Counts pixels of the area whose colour is exactly rgb; prints the count.
int count_colour(Display* display, Window window, unsigned long rgb, Area area) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
  // A width of 0 selects the whole window, whatever height, x and y hold; for example {5, 5, 0, 3}
  // becomes {0, 0, window width, window height}.
  if (area.width == 0) area = {0, 0, attributes.width, attributes.height};
  // The area must fit wholly inside the window before XGetImage is asked for its pixels.
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
      area.x + area.width > attributes.width || area.y + area.height > attributes.height) {
    std::fprintf(stderr, "x11_window_tool: the area is not inside the window\n");
    return 1;
  }
  XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  // Shifts the masked bits down and scales them to 0..255; for a 16-bit red mask 0xf800, shift is
  // 11, mask becomes 0x1f, and all five bits set give 31 * 255 / 31 = 255. A zero mask yields 0.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return ((pixel >> shift) & mask) * 255 / (mask ? mask : 1);
  };
  long count = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      // Rebuilds the pixel as 0xRRGGBB so it can be compared with the hex colour from the command
      // line.
      unsigned long value = channel(pixel, image->red_mask) << 16 |
                            channel(pixel, image->green_mask) << 8 |
                            channel(pixel, image->blue_mask);
      if (value == rgb) ++count;
    }
  }
  XDestroyImage(image);
  std::printf("%ld\n", count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  bool count = (argc == 4 || argc == 8) && std::strcmp(argv[1], "count") == 0;
  if (!close && !count) {
    std::fprintf(stderr,
                 "usage: x11_window_tool close WID | count WID RRGGBB [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_window_tool: cannot open the display\n");
    return 1;
  }
  // Base 0 takes the window id in decimal, or in hex with a 0x prefix.
  Window window = std::strtoul(argv[2], nullptr, 0);
  Area area;
  if (argc == 8) {
    // atoi returns 0 for text that is not a number, so a bad WIDTH falls back to the whole window.
    area = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
  }
  // argv[3] is read only for count and is parsed as hex, so ff0000 means pure red.
  int status = close ? close_window(display, window)
                     : count_colour(display, window, std::strtoul(argv[3], nullptr, 16), area);
  XCloseDisplay(display);
  return status;
}
