// The utility library in one include: raw-memory records and the small
// routines on angles, Booleans, lists, pairs and triples, either-values,
// cells and action loops.
#pragma once

#include "util/action.h"
#include "util/angle.h"
#include "util/bool.h"
#include "util/cell.h"
#include "util/cell_ops.h"
#include "util/either.h"
#include "util/list.h"
#include "util/misc.h"
#include "util/raw_record.h"
#include "util/struct.h"
