// The hand-written rank and null-space code checked against Eigen's SVD on
// matrices of known rank.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <random>
#include <vector>

#include "constraints/lm.hpp"

namespace kavrel::constraints::lm {
namespace {
namespace KAVREL_UNITY_ID {

// Each Case sets the shape and rank of one random matrix; make builds it, and the same row-major
// values go to rank_qr, null_space and balanced_rows. The balanced rows, converted by to_eigen,
// feed a JacobiSVD that acts as the reference. One generator with a fixed seed runs through the
// table in order, so adding a case in the middle changes the matrices of the cases after it.
struct Case {
  std::size_t m, k, rank;
  bool scale_rows;     // rows of very different sizes (balancing must undo it)
  bool zero_column;    // one unknown that no row touches
};

// An m x k row-major matrix of the given rank.
std::vector<double> make(const Case& c, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(c.m), static_cast<Eigen::Index>(c.k));
  if (c.rank > 0) {
    Eigen::MatrixXd left(c.m, c.rank);
    Eigen::MatrixXd right(c.rank, c.k);
    for (Eigen::Index i = 0; i < left.size(); ++i) left.data()[i] = u(rng);
    for (Eigen::Index i = 0; i < right.size(); ++i) right.data()[i] = u(rng);
    // Clearing a column of the right factor clears the same column of the product. The rank
    // survives as long as it is at most k - 1; the 45 x 30 case with rank 29 sits exactly on that
    // limit.
    if (c.zero_column) right.col(0).setZero();
    a = left * right;
  }
  if (c.scale_rows) {
    // Factors run from 1e-3 to 1e3, and scaling a row by a nonzero number leaves the rank
    // unchanged.
    for (Eigen::Index i = 0; i < a.rows(); ++i) a.row(i) *= std::pow(10.0, static_cast<double>(i % 7) - 3.0);
  }
  std::vector<double> out(c.m * c.k);
  for (std::size_t i = 0; i < c.m; ++i) {
    for (std::size_t j = 0; j < c.k; ++j) out[i * c.k + j] = a(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
  }
  return out;
}

Eigen::MatrixXd to_eigen(const Rows& rows, std::size_t k) {
  Eigen::MatrixXd b(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(k));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < k; ++j) b(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows[i][j];
  }
  return b;
}

TEST(LmEigen, RankAndNullSpaceAgreeWithSvd) {
  const Case cases[] = {
      {6, 10, 6, false, false}, {6, 10, 4, false, false}, {10, 6, 6, false, false}, {10, 6, 3, true, false},
      {12, 12, 7, true, true},  {30, 45, 20, true, true},  {45, 30, 29, false, true}, {5, 5, 0, false, false},
      {1, 8, 1, false, false},  {8, 1, 1, true, false},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.m << "x" << c.k << " rank " << c.rank);
    const auto jac = make(c, rng);
    const Eigen::MatrixXd b = to_eigen(balanced_rows(jac, c.m, c.k), c.k);
    // The full V is needed: for 6 x 10 with rank 6 a thin V would have 6 columns and none from the
    // kernel.
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(b, Eigen::ComputeFullV);
    svd.setThreshold(1e-9);
    const auto svd_rank = static_cast<std::size_t>(svd.rank());
    // Confirms that the generated matrix really has the intended rank before the hand-written code
    // is judged by it.
    ASSERT_EQ(svd_rank, c.rank);

    EXPECT_EQ(rank_qr(jac, c.m, c.k), c.rank);
    const NullSpace ns = null_space(jac, c.m, c.k);
    EXPECT_EQ(ns.rank, c.rank);
    ASSERT_EQ(ns.basis.size(), c.k - c.rank);
    if (ns.basis.empty()) continue;

    const Eigen::MatrixXd n = to_eigen(ns.basis, c.k).transpose();  // k x (k - rank)
    const auto dim = static_cast<Eigen::Index>(c.k - c.rank);
    // The product uses the balanced matrix, not jac, because scaling columns changes the kernel.
    EXPECT_LT((b * n).norm(), 1e-9);
    EXPECT_LT((n.transpose() * n - Eigen::MatrixXd::Identity(dim, dim)).norm(), 1e-12);
    // Same subspace: equal orthogonal projectors.
    const Eigen::MatrixXd kernel = svd.matrixV().rightCols(dim);
    EXPECT_LT((n * n.transpose() - kernel * kernel.transpose()).norm(), 1e-9);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints::lm
