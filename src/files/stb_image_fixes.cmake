# Writes OUT: the image decoder's header STB_IMAGE (stb_image 2.27, as Debian
# ships it) with the fixes that archived images need against hostile files,
# each found by the image fuzzer (tests/fuzz/image_fuzz.cpp).
# A fix already in the header is skipped; one whose code is not found stops
# the build, since the header is then some other version to look at afresh.
# Run by the build at configure time and by scripts/fuzz:
#   cmake -DSTB_IMAGE=/usr/include/stb/stb_image.h -DOUT=... -P stb_image_fixes.cmake

# Each fix is a pair old_N / new_N (the code holds semicolons, so no lists).

# A Huffman table of more than 256 codes overran the table's arrays.
set(old_1 [==[
               n += sizes[i];
            }
            L -= 17;
]==])
set(new_1 [==[
               n += sizes[i];
            }
            if (n > 256) return stbi__err("bad DHT header","Corrupt JPEG");
            L -= 17;
]==])

# A zero-length first IDAT chunk copied nothing from a null buffer, which the
# compiler may take as proof that the buffer is never null.
set(old_2 [==[
            if (!stbi__getn(s, z->idata+ioff,c.length)) return stbi__err("outofdata","Corrupt PNG");
]==])
set(new_2 [==[
            if (c.length > 0 && !stbi__getn(s, z->idata+ioff,c.length)) return stbi__err("outofdata","Corrupt PNG");
]==])

# An IDAT chunk declaring more bytes than the file holds grew the buffer for
# them first: a few bytes asked for gigabytes.
set(old_3 [==[
            if ((int)(ioff + c.length) < (int)ioff) return 0;
]==])
set(new_3 [==[
            if ((int)(ioff + c.length) < (int)ioff) return 0;
            if (!s->io.read && c.length > (stbi__uint32) (s->img_buffer_end - s->img_buffer)) return stbi__err("outofdata","Corrupt PNG");
]==])

# Huffman data that ended early let the bit count of a JPEG's entropy
# decoder go below zero and its bit buffer be shifted by more than its width:
# bits the stream does not hold are read as zeros, and a code longer than
# the bits left is an error.
set(old_4 [==[
   if (j->code_bits < n) stbi__grow_buffer_unsafe(j);
]==])
set(new_4 [==[
   if (j->code_bits < n) stbi__grow_buffer_unsafe(j);
   if (j->code_bits < n) return 0;
]==])
set(old_5 [==[
   if (j->code_bits < 1) stbi__grow_buffer_unsafe(j);
]==])
set(new_5 [==[
   if (j->code_bits < 1) stbi__grow_buffer_unsafe(j);
   if (j->code_bits < 1) return 0;
]==])
set(old_6 [==[
s = r & 15; // combined length
]==])
set(new_6 [==[
s = r & 15; // combined length
            if (s > j->code_bits) return stbi__err("bad huffman code","Corrupt JPEG");
]==])

file(READ "${STB_IMAGE}" text)
foreach(n RANGE 1 100)
  if(NOT DEFINED old_${n})
    break()
  endif()
  string(FIND "${text}" "${new_${n}}" done)
  if(done GREATER -1)
    continue()
  endif()
  string(FIND "${text}" "${old_${n}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${STB_IMAGE}: not the stb_image these fixes are for; fix ${n} finds no:\n${old_${n}}")
  endif()
  string(REPLACE "${old_${n}}" "${new_${n}}" text "${text}")
endforeach()
# Written only when it changes: a newer header would rebuild the image code,
# the programs and the archive on every configure.
set(before "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" before)
endif()
if(NOT before STREQUAL text)
  file(WRITE "${OUT}.tmp" "${text}")
  file(RENAME "${OUT}.tmp" "${OUT}")
endif()
