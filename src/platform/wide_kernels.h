// Choosing wider instructions at run time. The module must run on any x86-64 processor, so it is built for the plain
// instruction set, and a hot loop that gains from AVX2 is compiled twice from one body: once plain, once inside a
// function marked QORFX_WIDE_KERNEL. `PickKernel` chooses between the two on each call. Only the kernel itself (a
// row, or a run of rows) is compiled wide: a lambda does not inherit the target of the function around it, so the
// parallel loop stays plain and calls the picked kernel for its rows.
//
// Both copies must give the same bytes. They do when the body is integer work, or floating point without fused
// multiply-adds (the wide target enables AVX2 only, never FMA, and the build forbids contraction), and without
// reassociation of sums. A test of each kernel runs it with `PlainKernelsOnly` and without, and compares.
#pragma once

namespace qor {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QORFX_WIDE_KERNEL __attribute__((target("avx2")))
#define QORFX_HAS_WIDE_KERNELS 1
#else
#define QORFX_WIDE_KERNEL
#define QORFX_HAS_WIDE_KERNELS 0
#endif

/// The body of a kernel, to be inlined into both its plain and its wide function.
#define QORFX_KERNEL_BODY [[gnu::always_inline]] inline

/// True when the processor and the system support AVX2 and the wide kernels are not switched off.
bool UseWideKernels();

/// `wide` when UseWideKernels(), else `plain`.
template <class Function>
Function* PickKernel(Function* plain, Function* wide) {
  return UseWideKernels() ? wide : plain;
}

/// While one lives, every thread picks the plain kernels: for tests that compare the two copies.
class PlainKernelsOnly {
 public:
  PlainKernelsOnly();
  ~PlainKernelsOnly();
  PlainKernelsOnly(const PlainKernelsOnly&) = delete;
  PlainKernelsOnly& operator=(const PlainKernelsOnly&) = delete;
};

}  // namespace qor
