// MCGA: the demos' graphics library. It switches between 320x200 with 256
// colours and 80x25 text, owns an off-screen frame buffer of one screen and
// copies it to the visible one, plots pixels through a table of row
// offsets, sets and reads the palette registers, and loads PCX pictures.
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory.h"
#include "platform/pascal_array.h"

// Display, frame buffer and palette.

constexpr uint16_t VGA = 0xA000;  // segment of the visible screen

using VirtScreen = platform::PArray<uint8_t, 1, 64000>;  // element i is offset i - 1
using VScr = platform::Far<VirtScreen>;

extern VScr VirScr;       // the frame buffer; set by Gmode, released by Tmode
extern uint16_t VirAddr;  // its segment: the frame buffer's designation
extern platform::PArray<uint16_t, 0, 199> YTable;  // YTable[y] = 320 * y
extern platform::PArray<uint8_t, 1, 3> Tmp;        // scratch colour: 1 red, 2 green, 3 blue

void Gmode();
void Clscr(uint8_t Col);
void Flip();
void PutPixel(int16_t X, int16_t Y, uint8_t Col, uint16_t Where);
void SetPal(uint8_t Col, uint8_t R, uint8_t G, uint8_t B);
void GetPal(uint8_t Col, uint8_t& R, uint8_t& G, uint8_t& B);
void Tmode();
void SetupYTable();

// PCX picture loader.

using bufferType = platform::PArray<uint8_t, 1, 65535>;  // element i is file offset i - 1
using pbuffer = platform::Far<bufferType>;
using PCXPAL = platform::PArray<uint8_t, 0, 768>;  // colour n at 3n, 3n + 1, 3n + 2

extern PCXPAL Colors;

void LoadPcx(std::string filename, uint16_t dest);
void DecodePCX(uint16_t dest, pbuffer source, int32_t file_size);
void LoadPal(std::string fileName, PCXPAL& pal_pcx);

// The library's part of the run-time's start-up: its globals zero, then
// its own start-up, which fills YTable.
void MCGA_ZeroGlobals();
void MCGA_StartUp();
