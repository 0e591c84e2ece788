// The programs' common module: the texture each program draws from, the
// title screen, and the scaled drawing of the texture into the frame buffer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/memory.h"
#include "platform/pascal_array.h"

// 320 columns of 200 bytes, column-major: texel (u, v) at (u - 1) * 200 + v - 1.
using TMapper = platform::PArray<platform::PArray<uint8_t, 1, 200>, 1, 320>;
using TexMap = platform::Far<TMapper>;

extern TexMap Tex;  // the program's texture

// Clears the text screen, writes the title lines, an empty line and the
// date line, then reads a key.
void ShowTitle(std::initializer_list<std::string_view> lines, std::string_view date);

void AllocTex();
// Copies the picture from the frame buffer into Tex, column by column.
void CaptureTex();
void FreeTex();

// The byte of Tex at (200 * i + j - 201) mod 65536; colour 0 for an offset
// from 64000 on, which lies outside the texture.
uint8_t GetTexel(uint16_t i, uint16_t j);

// Draws Tex reduced into the box of columns MidX + 1 to MidX + XScale and
// rows MidY + 1 to MidY + YScale of the frame buffer: the pixel at
// (MidX + X, MidY + Y) gets GetTexel(XStep * X, YStep * Y), all of it
// modulo 65536, through PutPixel's rules.
void DrawScaled(uint16_t XScale, uint16_t YScale, uint16_t XStep, uint16_t YStep, int16_t MidX,
                int16_t MidY);
// The same, one pixel at a time as written above: the reference that the
// fast kernel must match byte for byte.
void DrawScaledReference(uint16_t XScale, uint16_t YScale, uint16_t XStep, uint16_t YStep,
                         int16_t MidX, int16_t MidY);

// The instruction sets DrawScaled can draw with. It starts with the best
// one the processor has; tests and benchmarks select each in turn.
enum class ScaledDrawKernel { kPortable, kSse2, kAvx2, kWasmSimd };
// Those this build and processor can run, the portable one first.
std::vector<ScaledDrawKernel> ScaledDrawKernels();
// Returns false, and changes nothing, for a kernel that cannot run here.
bool SetScaledDrawKernel(ScaledDrawKernel kernel);
ScaledDrawKernel CurrentScaledDrawKernel();
const char* ScaledDrawKernelName(ScaledDrawKernel kernel);

// The common module's globals zero: each program's own zeroing of its
// globals calls it first.
void Scaler_ZeroGlobals();
