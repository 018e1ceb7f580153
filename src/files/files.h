// The archive as the rest of the program sees it: the reader of "stuff.dat"
// with its images and writer, and the demo directory it lives in.
#pragma once

#include "files/demo_path.h"
#include "files/packed.h"
#include "files/packed_image.h"
#include "files/packed_writer.h"
