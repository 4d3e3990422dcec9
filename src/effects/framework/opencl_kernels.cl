// The kernels of the effects that run on the OpenCL device, built once per context into program 0. Work items past
// the image's width do nothing: the host pads the global width to whole work groups.

// Writes ((y << 16) | x) ^ key into each word of a width x height grid of 32-bit words, rows one after another. The
// host reads it back to see that a kernel of this program really ran on the device, over the rows and columns it
// meant.
__kernel void WriteProbePattern(__global uint* cells, int width, int height, uint key) {
  const int x = (int)get_global_id(0);
  const int y = (int)get_global_id(1);
  if (x >= width || y >= height) return;
  cells[y * width + x] = (((uint)y << 16) | (uint)x) ^ key;
}
