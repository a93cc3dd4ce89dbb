// Test helper: closes a window the way a window manager does (WM_DELETE_WINDOW), counts the
// pixels of one colour in it or in a rectangle of it, or prints its icons (_NET_WM_ICON) or
// its WM_CLASS.
// Usage: x11_window_test_tool close WID | count WID RRGGBB [X Y WIDTH HEIGHT] | icons WID | class
// WID
#include <X11/Xatom.h>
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
  if (area.width == 0) area = {0, 0, attributes.width, attributes.height};
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
      area.x + area.width > attributes.width || area.y + area.height > attributes.height) {
    std::fprintf(stderr, "x11_window_test_tool: the area is not inside the window\n");
    return 1;
  }
  XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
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

// Prints one line per image in _NET_WM_ICON: WIDTHxHEIGHT and, as AARRGGBB, the pixel at a
// quarter of the width and three quarters of the height.
int print_icons(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 24,
                         False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) != Success) {
    return 1;
  }
  // Format 32 properties come back as an array of long, whatever the width of long.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long i = 0; format == 32 && i + 2 <= count;) {
    const unsigned long width = values[i];
    const unsigned long height = values[i + 1];
    if (width == 0 || height == 0 || width * height > count - i - 2) break;
    const unsigned long pixel = values[i + 2 + (height * 3 / 4) * width + width / 4];
    std::printf("%lux%lu %08lx\n", width, height, pixel & 0xffffffffUL);
    i += 2 + width * height;
  }
  if (data != nullptr) XFree(data);
  return 0;
}

// Prints the instance and class names of WM_CLASS.
int print_class(Display* display, Window window) {
  XClassHint hint;
  if (XGetClassHint(display, window, &hint) == 0) return 1;
  std::printf("%s %s\n", hint.res_name, hint.res_class);
  XFree(hint.res_name);
  XFree(hint.res_class);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  bool count = (argc == 4 || argc == 8) && std::strcmp(argv[1], "count") == 0;
  bool icons = argc == 3 && std::strcmp(argv[1], "icons") == 0;
  bool window_class = argc == 3 && std::strcmp(argv[1], "class") == 0;
  if (!close && !count && !icons && !window_class) {
    std::fprintf(stderr,
                 "usage: x11_window_test_tool close WID | count WID RRGGBB [X Y WIDTH HEIGHT] | "
                 "icons WID | class WID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_window_test_tool: cannot open the display\n");
    return 1;
  }
  Window window = std::strtoul(argv[2], nullptr, 0);
  int status = 0;
  if (close) {
    status = close_window(display, window);
  } else if (icons) {
    status = print_icons(display, window);
  } else if (window_class) {
    status = print_class(display, window);
  } else {
    Area area;
    if (argc == 8) {
      area = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
    }
    status = count_colour(display, window, std::strtoul(argv[3], nullptr, 16), area);
  }
  XCloseDisplay(display);
  return status;
}
