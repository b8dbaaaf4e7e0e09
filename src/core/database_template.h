// The encrypted database template built into the program (the resource "data_1").
#pragma once

#include <span>

// The template's bytes, encrypted with the build's database key; written unchanged as a new
// data.db. The file that defines it is generated from resources/schema.sql at build time.
std::span<const unsigned char> DatabaseTemplate();
