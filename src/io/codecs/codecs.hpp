// The complex-object codecs as the DXF reader and writer call them: images,
// multilines, multileaders, tables and regions.
#pragma once

#include "io/codecs/dxf_image.hpp"
#include "io/codecs/dxf_mleader.hpp"
#include "io/codecs/dxf_mline.hpp"
#include "io/codecs/dxf_region.hpp"
