/*
 * Turns shape facts into sentences: the knot's words first, then one sentence from the first
 * condition that holds, so no area outranks flatness, which outranks crossings unchecked, none, or
 * some.
 */
#include "diagnostics/shape_facts.h"

#include "diagnostics/diagnostics_format.h"

std::vector<std::string> ShapeSentences(const ShapeFacts& shape) {
  std::vector<std::string> sentences{KnotWords(shape.Knot)};
  if (shape.NoArea) {
    sentences.push_back("no surface: every triangle of the grid has zero area");
  } else if (shape.Flat) {
    sentences.push_back("flat: encloses no volume (every point has x = 0)");
  } else if (!shape.CrossingTrianglePairs) {
    sentences.push_back("self-intersection not checked: the triangles do not make one surface");
  } else if (*shape.CrossingTrianglePairs == 0) {
    sentences.push_back("the tube does not run into itself");
  } else {
    const std::size_t pairs = *shape.CrossingTrianglePairs;
    // The noun is singular only for exactly one pair.
    sentences.push_back("the tube is thicker than the space between strands: " + Grouped(pairs) +
                        (pairs == 1 ? " pair" : " pairs") + " of triangles cross (" +
                        Grouped(shape.CrossingTriangles) + " triangles)");
  }
  return sentences;
}

std::vector<std::string> ShapeSentences(const ShapeReport& report) {
  if (report.Facts) return ShapeSentences(*report.Facts);
  // Without facts there is no knot to name, so the failure message is the only sentence.
  return {"not generated: " + report.Failure};
}
