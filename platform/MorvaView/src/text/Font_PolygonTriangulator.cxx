// Ear clipping of a polygon with holes: holes are joined to the outer ring by bridge
// edges, and the single ring that results is cut into triangles.
#include "text/Font_PolygonTriangulator.hxx"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morva {
namespace internal {

// Measures rings, tests points against them, and cuts a polygon with holes into triangles by ear
// clipping. Triangulate uses one EarClipper per call: the outer ring becomes a circular linked
// list, each hole is spliced into it through a bridge, and corners are then cut off, with
// filtering, local repair and splitting as fall-backs when no ear is found. The steps share one
// node vector that only grows; each node keeps the caller's vertex index, so copies of a point
// made for bridges and splits still emit the original vertex.
double Font_SignedArea(const Font_Ring& ring) noexcept
{
    const std::size_t n = ring.size();
    if (n < 3) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // Adds twice the signed area between each edge and the x axis. For the unit square (0,0),
        // (1,0), (1,1), (0,1) only the top edge counts, with (1 - 0) * (1 + 1) = 2, which gives an
        // area of 1.
        sum += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
    }
    return 0.5 * sum;
}

bool Font_PointInRing(const Font_Point2& point, const Font_Ring& ring) noexcept
{
    bool inside = false;
    const std::size_t n = ring.size();
    // For an empty ring n - 1 wraps around, but the loop body never runs, so the value is not
    // used.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Font_Point2& a = ring[i];
        const Font_Point2& b = ring[j];
        // One end must be strictly above the point and the other not. A vertex at the point's
        // height is thus counted once for an edge chain passing through it, and horizontal edges
        // are skipped, which keeps the division below from dividing by zero.
        if ((a.y > point.y) != (b.y > point.y)) {
            const double x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (point.x < x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

namespace {

// Deepest nesting of the fall-back splits; glyphs need a handful at most.
constexpr int THE_MAX_SPLIT_DEPTH = 64;

struct Node
{
    std::int32_t index; // vertex index given to the caller
    double x;
    double y;
    // The links are positions in myNodes, not vertex indices; a node on its own links to itself.
    int prev;
    int next;
    // Set for a hole that consists of a single point, which FilterPoints would otherwise remove as
    // a repeat of itself.
    bool steiner;
};

// The ring is a doubly linked list of nodes kept in one vector; removed nodes are only
// unlinked.
class EarClipper
{
public:
    explicit EarClipper(std::vector<std::int32_t>& output) : myOutput(output) {}

    // Links the ring's points into a list that runs counter-clockwise (outer) or
    // clockwise (hole); the last node, or -1 for an empty ring.
    int LinkRing(const Font_Ring& ring, std::int32_t firstIndex, bool counterClockwise)
    {
        const double area = Font_SignedArea(ring);
        int last = -1;
        const std::int32_t n = static_cast<std::int32_t>(ring.size());
        // Walking the ring backwards changes its direction but not its numbering, as each point
        // keeps firstIndex + k.
        if ((area > 0.0) == counterClockwise) {
            for (std::int32_t k = 0; k < n; ++k) {
                last = Insert(firstIndex + k, ring[k], last);
            }
        } else {
            for (std::int32_t k = n - 1; k >= 0; --k) {
                last = Insert(firstIndex + k, ring[k], last);
            }
        }
        // A closing repeat of the first point is unlinked. In a ring of one point the node is its
        // own neighbour, and the removal changes nothing.
        if (last >= 0 && Equals(last, N(last).next)) {
            const int next = N(last).next;
            Remove(last);
            last = next;
        }
        return last;
    }

    // `firstIndex` is the index of the first hole's first point. The result is a node of the
    // merged ring, from which clipping can start.
    int EliminateHoles(const std::vector<Font_Ring>& holes, std::int32_t firstIndex, int outerNode)
    {
        std::vector<int> queue;
        for (const Font_Ring& hole : holes) {
            const int list = LinkRing(hole, firstIndex, false);
            // Advances by the full size of the hole, whatever LinkRing unlinked, to stay in step
            // with the caller's vertex numbering.
            firstIndex += static_cast<std::int32_t>(hole.size());
            if (list < 0) {
                continue;
            }
            if (N(list).next == list) {
                N(list).steiner = true;
            }
            queue.push_back(Leftmost(list));
        }
        // Bridges run to the left, so holes are joined from left to right: a hole further right
        // can then bridge to one that is already part of the ring.
        std::sort(queue.begin(), queue.end(), [this](int a, int b) {
            return N(a).x < N(b).x || (N(a).x == N(b).x && N(a).y < N(b).y);
        });
        for (int hole : queue) {
            outerNode = EliminateHole(hole, outerNode);
        }
        return outerNode;
    }

    // `pass` says which fall-back comes next when a round finds no ear, and `depth` counts only
    // splits. Each fall-back hands the remaining ring to a nested call. A piece nested deeper than
    // the limit is left without triangles.
    void ClipEars(int ear, int pass, int depth)
    {
        if (ear < 0 || depth > THE_MAX_SPLIT_DEPTH) {
            return;
        }
        int stop = ear;
        // With two nodes or fewer left, prev and next are the same and there is nothing more to
        // cut.
        while (N(ear).prev != N(ear).next) {
            const int prev = N(ear).prev;
            const int next = N(ear).next;
            if (IsEar(ear)) {
                Emit(prev, ear, next);
                Remove(ear);
                // Steps past `next`, so that successive ears do not all fan out from one corner.
                // The ring has changed, so a whole new round is allowed before giving up.
                ear = N(next).next;
                stop = ear;
                continue;
            }
            ear = next;
            if (ear == stop) {
                // A whole round without an ear: tidy the ring, then untangle it, then
                // split it in two.
                if (pass == 0) {
                    ClipEars(FilterPoints(ear, -1), 1, depth);
                } else if (pass == 1) {
                    ClipEars(CureLocalIntersections(FilterPoints(ear, -1)), 2, depth);
                } else {
                    SplitAndClip(ear, depth + 1);
                }
                // The nested call has taken over the rest of the ring; going on here would work on
                // nodes it has already cut.
                break;
            }
        }
    }

private:
    // The reference is valid only until myNodes grows, so it must not be held across Insert,
    // CopyNode or SplitPolygon.
    Node& N(int k) { return myNodes[static_cast<std::size_t>(k)]; }

    int Insert(std::int32_t index, const Font_Point2& p, int last)
    {
        const int k = static_cast<int>(myNodes.size());
        myNodes.push_back(Node{index, p.x, p.y, k, k, false});
        if (last >= 0) {
            Node& node = N(k);
            node.next = N(last).next;
            node.prev = last;
            // The old successor has to be reached through N(last).next before the next statement
            // overwrites that link.
            N(N(last).next).prev = k;
            N(last).next = k;
        }
        return k;
    }

    int CopyNode(int k)
    {
        // A copy and not a reference, since push_back may move the nodes.
        const Node source = N(k);
        const int copy = static_cast<int>(myNodes.size());
        myNodes.push_back(Node{source.index, source.x, source.y, copy, copy, false});
        return copy;
    }

    void Remove(int k)
    {
        // The removed node keeps its own links, but its neighbours no longer lead to it. Positions
        // of other nodes stay valid because nothing is erased.
        const Node& node = N(k);
        N(node.next).prev = node.prev;
        N(node.prev).next = node.next;
    }

    bool Equals(int a, int b) { return N(a).x == N(b).x && N(a).y == N(b).y; }

    // Twice the signed area of the triangle: positive for a left turn a -> b -> c.
    double Cross(int a, int b, int c)
    {
        const Node& p = N(a);
        const Node& q = N(b);
        const Node& r = N(c);
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    }

    static double Cross(double ax, double ay, double bx, double by, double cx, double cy)
    {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    }

    // Inside or on the border of the triangle, whichever way it runs.
    static bool PointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                double py)
    {
        const double d1 = Cross(ax, ay, bx, by, px, py);
        const double d2 = Cross(bx, by, cx, cy, px, py);
        const double d3 = Cross(cx, cy, ax, ay, px, py);
        const bool negative = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
        const bool positive = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
        // A point on an edge gives a zero, which counts as neither sign, so the border belongs to
        // the triangle.
        return !(negative && positive);
    }

    void Emit(int a, int b, int c)
    {
        // Flat triangles are dropped, and clockwise ones have two corners swapped, so the output
        // stays counter-clockwise even for the triangles cut out by CureLocalIntersections.
        const double area = Cross(a, b, c);
        if (area == 0.0) {
            return;
        }
        myOutput.push_back(N(a).index);
        if (area > 0.0) {
            myOutput.push_back(N(b).index);
            myOutput.push_back(N(c).index);
        } else {
            myOutput.push_back(N(c).index);
            myOutput.push_back(N(b).index);
        }
    }

    int Leftmost(int start)
    {
        int p = start;
        int leftmost = start;
        do {
            if (N(p).x < N(leftmost).x || (N(p).x == N(leftmost).x && N(p).y < N(leftmost).y)) {
                leftmost = p;
            }
            p = N(p).next;
        } while (p != start);
        return leftmost;
    }

    // Drops repeated and collinear points between start and end; the node where the
    // ring now ends.
    int FilterPoints(int start, int end)
    {
        if (start < 0) {
            return start;
        }
        if (end < 0) {
            end = start;
        }
        int p = start;
        bool again = false;
        do {
            again = false;
            // The comparison with zero is exact, so only points that compute as precisely
            // collinear go.
            if (!N(p).steiner && (Equals(p, N(p).next) || Cross(N(p).prev, p, N(p).next) == 0.0)) {
                const int prev = N(p).prev;
                Remove(p);
                // Steps back to the previous node, whose corner has changed and may now be flat
                // itself. Moving `end` along makes the walk check the ring up to that node again.
                p = end = prev;
                if (p == N(p).next) {
                    break;
                }
                again = true;
            } else {
                p = N(p).next;
            }
        } while (again || p != end);
        return end;
    }

    bool IsEar(int ear)
    {
        const int a = N(ear).prev;
        const int c = N(ear).next;
        if (Cross(a, ear, c) <= 0.0) {
            return false; // reflex or flat
        }
        const Node& na = N(a);
        const Node& nb = N(ear);
        const Node& nc = N(c);
        const double minX = std::min({na.x, nb.x, nc.x});
        const double maxX = std::max({na.x, nb.x, nc.x});
        const double minY = std::min({na.y, nb.y, nc.y});
        const double maxY = std::max({na.y, nb.y, nc.y});
        // Visits the ring from behind the ear's last corner up to its first one, so the three
        // corners themselves are not tested.
        for (int p = nc.next; p != a; p = N(p).next) {
            const Node& np = N(p);
            if (np.x < minX || np.x > maxX || np.y < minY || np.y > maxY) {
                continue;
            }
            if (np.x == na.x && np.y == na.y) {
                continue; // a bridge copy of the ear's first corner
            }
            // Only reflex or flat nodes can block the ear: in a simple ring, if any vertex lies
            // inside the triangle of a convex corner, a reflex one does too.
            if (PointInTriangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, np.x, np.y) &&
                Cross(np.prev, p, np.next) <= 0.0) {
                return false;
            }
        }
        return true;
    }

    static int Sign(double v) { return (v > 0.0) - (v < 0.0); }

    // Checks the bounding box only, so it is meaningful just when q is already known to lie on the
    // line through p and r.
    bool OnSegment(int p, int q, int r)
    {
        return N(q).x <= std::max(N(p).x, N(r).x) && N(q).x >= std::min(N(p).x, N(r).x) &&
               N(q).y <= std::max(N(p).y, N(r).y) && N(q).y >= std::min(N(p).y, N(r).y);
    }

    bool Intersects(int p1, int q1, int p2, int q2)
    {
        const int o1 = Sign(Cross(p1, q1, p2));
        const int o2 = Sign(Cross(p1, q1, q2));
        const int o3 = Sign(Cross(p2, q2, p1));
        const int o4 = Sign(Cross(p2, q2, q1));
        // Each segment's ends lie on different sides of the other one. The cases below catch ends
        // that lie on the other segment, including collinear overlap.
        if (o1 != o2 && o3 != o4) {
            return true;
        }
        return (o1 == 0 && OnSegment(p1, p2, q1)) || (o2 == 0 && OnSegment(p1, q2, q1)) ||
               (o3 == 0 && OnSegment(p2, p1, q2)) || (o4 == 0 && OnSegment(p2, q1, q2));
    }

    bool IntersectsPolygon(int a, int b)
    {
        const std::int32_t ia = N(a).index;
        const std::int32_t ib = N(b).index;
        int p = a;
        do {
            const int q = N(p).next;
            // Edges that meet a or b touch the diagonal at its end and must not count as
            // crossings. Comparing vertex indices, not nodes, also covers the copies made by
            // bridges.
            if (N(p).index != ia && N(q).index != ia && N(p).index != ib && N(q).index != ib &&
                Intersects(p, q, a, b)) {
                return true;
            }
            p = q;
        } while (p != a);
        return false;
    }

    // Whether the diagonal a -> b starts into the polygon's inside at a.
    bool LocallyInside(int a, int b)
    {
        const int prev = N(a).prev;
        const int next = N(a).next;
        // At a convex corner b must lie within the wedge between next and prev; at a reflex one it
        // is enough that b is not in the wedge outside. With prev (0,1), a (0,0) and next (1,0),
        // the point (1,1) passes, as both products are 1.
        if (Cross(prev, a, next) > 0.0) {
            return Cross(a, next, b) >= 0.0 && Cross(a, b, prev) >= 0.0;
        }
        return Cross(a, prev, b) < 0.0 || Cross(a, b, next) < 0.0;
    }

    // Applies the crossing rule to the middle of the diagonal. A diagonal that crosses no edge
    // lies wholly inside or wholly outside, so one point settles it.
    bool MiddleInside(int a, int b)
    {
        const double px = 0.5 * (N(a).x + N(b).x);
        const double py = 0.5 * (N(a).y + N(b).y);
        bool inside = false;
        int p = a;
        do {
            const Node& np = N(p);
            const Node& nq = N(np.next);
            if ((np.y > py) != (nq.y > py) && nq.y != np.y &&
                px < (nq.x - np.x) * (py - np.y) / (nq.y - np.y) + np.x) {
                inside = !inside;
            }
            p = np.next;
        } while (p != a);
        return inside;
    }

    bool IsValidDiagonal(int a, int b)
    {
        if (N(N(a).next).index == N(b).index || N(N(a).prev).index == N(b).index || IntersectsPolygon(a, b)) {
            return false;
        }
        if (LocallyInside(a, b) && LocallyInside(b, a) && MiddleInside(a, b) &&
            (Cross(N(a).prev, a, N(b).prev) != 0.0 || Cross(a, N(b).prev, b) != 0.0)) {
            return true;
        }
        // Two nodes at the same place may also be joined if both corners are reflex; this
        // separates a ring that touches itself at a point.
        return Equals(a, b) && Cross(N(a).prev, a, N(a).next) < 0.0 && Cross(N(b).prev, b, N(b).next) < 0.0;
    }

    // Joins a and b by a diagonal: the ring becomes two rings; the copy of b that starts
    // the second one.
    int SplitPolygon(int a, int b)
    {
        const int a2 = CopyNode(a);
        const int b2 = CopyNode(b);
        // The old neighbours must be read before relinking. In a ring 0 to 5, joining 0 and 3
        // leaves 0, 3, 4, 5 and a second ring of 1, 2 and the copies of 3 and 0. If a and b belong
        // to different rings, the same relinking merges them into one, which is how holes are
        // bridged.
        const int an = N(a).next;
        const int bp = N(b).prev;
        N(a).next = b;
        N(b).prev = a;
        N(a2).next = an;
        N(an).prev = a2;
        N(b2).next = a2;
        N(a2).prev = b2;
        N(bp).next = b2;
        N(b2).prev = bp;
        return b2;
    }

    int CureLocalIntersections(int start)
    {
        if (start < 0) {
            return start;
        }
        int p = start;
        do {
            const int a = N(p).prev;
            const int b = N(N(p).next).next;
            // The edges before p and after its successor cross. Cutting off the triangle a, p, b
            // and dropping both middle nodes removes the crossing.
            if (!Equals(a, b) && Intersects(a, p, N(p).next, b) && LocallyInside(a, b) && LocallyInside(b, a)) {
                Emit(a, p, b);
                Remove(N(p).next);
                Remove(p);
                // Moving `start` as well makes the walk go once more round the shortened ring.
                p = start = b;
            }
            p = N(p).next;
        } while (p != start);
        return FilterPoints(p, -1);
    }

    void SplitAndClip(int start, int depth)
    {
        int a = start;
        do {
            // Starts two nodes on, since a direct neighbour is joined to a by an edge already.
            int b = N(N(a).next).next;
            while (b != N(a).prev) {
                if (N(a).index != N(b).index && IsValidDiagonal(a, b)) {
                    int c = SplitPolygon(a, b);
                    a = FilterPoints(a, N(a).next);
                    c = FilterPoints(c, N(c).next);
                    // Both halves begin again at pass 0 and split further on their own if needed,
                    // so the search ends with the first valid diagonal.
                    ClipEars(a, 0, depth);
                    ClipEars(c, 0, depth);
                    return;
                }
                b = N(b).next;
            }
            a = N(a).next;
        } while (a != start);
    }

    bool SectorContainsSector(int m, int p)
    {
        return Cross(N(m).prev, m, N(p).prev) > 0.0 && Cross(N(p).next, m, N(m).next) > 0.0;
    }

    // The outer-ring node that the hole's leftmost point can see, or -1.
    int FindHoleBridge(int hole, int outerNode)
    {
        const double hx = N(hole).x;
        const double hy = N(hole).y;
        double qx = -std::numeric_limits<double>::infinity();
        int m = -1;
        // The nearest edge that a ray from the hole point to the left crosses; its
        // endpoint with the smaller x is the first candidate.
        int p = outerNode;
        do {
            const Node& np = N(p);
            const Node& nq = N(np.next);
            // Considers only edges running downwards. In a counter-clockwise ring these have the
            // inside on their right, where the hole lies. For the square from (0,0) to (4,4) and a
            // hole point (1,2), the left edge is crossed at x = 0 and (0,0) becomes the candidate.
            if (hy <= np.y && hy >= nq.y && nq.y != np.y) {
                const double x = np.x + (hy - np.y) * (nq.x - np.x) / (nq.y - np.y);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = np.x < nq.x ? p : np.next;
                    if (x == hx) {
                        return m; // the hole touches the edge
                    }
                }
            }
            p = np.next;
        } while (p != outerNode);
        if (m < 0) {
            return -1;
        }
        // A reflex vertex inside the triangle (hole point, crossing, candidate) would
        // block the view: take the one closest in angle to the ray instead.
        const int stop = m;
        // Fixed at the first candidate: the triangle being searched must not change when m moves
        // to a better node.
        const double mx = N(m).x;
        const double my = N(m).y;
        double tanMin = std::numeric_limits<double>::infinity();
        p = m;
        do {
            const Node& np = N(p);
            if (hx >= np.x && np.x >= mx && hx != np.x && PointInTriangle(hx, hy, qx, hy, mx, my, np.x, np.y)) {
                // The test above excludes np.x == hx, so this cannot divide by zero. From a hole
                // point (10,5), the nodes (6,7) and (8,6) both give 0.5, and the one with the
                // larger x, (8,6), wins as the nearer.
                const double tangent = std::abs(hy - np.y) / (hx - np.x);
                if (LocallyInside(p, hole) &&
                    (tangent < tanMin ||
                     (tangent == tanMin && (np.x > N(m).x || (np.x == N(m).x && SectorContainsSector(m, p)))))) {
                    m = p;
                    tanMin = tangent;
                }
            }
            p = np.next;
        } while (p != stop);
        return m;
    }

    int EliminateHole(int hole, int outerNode)
    {
        const int bridge = FindHoleBridge(hole, outerNode);
        // Without an edge to the left of the hole there is nothing to bridge to; the ring stays as
        // it is and the hole is left out.
        if (bridge < 0) {
            return outerNode;
        }
        const int bridgeReverse = SplitPolygon(bridge, hole);
        // The bridge is walked once in each direction, and the points at both of its sides may now
        // repeat or be collinear, so both are tidied.
        FilterPoints(bridgeReverse, N(bridgeReverse).next);
        return FilterPoints(bridge, N(bridge).next);
    }

    std::vector<Node> myNodes;
    std::vector<std::int32_t>& myOutput;
};

} // namespace

void Font_PolygonTriangulator::Triangulate(const Font_Ring& outer, const std::vector<Font_Ring>& holes,
                                           std::int32_t firstIndex, std::vector<std::int32_t>& indices)
{
    EarClipper clipper(indices);
    int outerNode = clipper.LinkRing(outer, firstIndex, true);
    if (outerNode < 0) {
        return;
    }
    if (!holes.empty()) {
        // Hole numbering starts after all points of `outer`, counting any closing repeat that
        // LinkRing unlinked.
        outerNode = clipper.EliminateHoles(holes, firstIndex + static_cast<std::int32_t>(outer.size()), outerNode);
    }
    clipper.ClipEars(outerNode, 0, 0);
}

} // namespace internal
} // namespace morva
