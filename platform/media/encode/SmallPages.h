#pragma once

namespace platform::media {

// Keeps this process's memory in ordinary pages from now on. x264 asks the kernel for huge pages for
// each of its buffers of 1.75 MiB or more; its output buffers are sized for the worst frame (8 to 12 MB
// at 1920x1080) while a recorded frame fills about a tenth of a megabyte of them, and with huge pages
// each buffer holds a whole 2 MiB page resident: several MiB beside a recording's ring for nothing. The
// kernel knows no finer switch than the whole process, and it lasts, so it is asked for before an
// encoder opens; nothing else here asks for huge pages. Safe to call from any thread, any number of times.
void keepSmallPages();

}  // namespace platform::media
