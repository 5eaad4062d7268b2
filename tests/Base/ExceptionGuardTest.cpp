#include "Base/ExceptionGuard.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(ExceptionGuard, NormalReturnLeavesTheErrorUntouched)
{
    ExceptionGuard::Error error;
    error.localizedDescription = "kept";
    int ran = 0;
    EXPECT_TRUE(ExceptionGuard::run([&] { ++ran; }, &error));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(error.localizedDescription, QString("kept"));
}

TEST(ExceptionGuard, ThrownExceptionBecomesAnError)
{
    ExceptionGuard::Error error;
    int changed = 0;
    EXPECT_FALSE(ExceptionGuard::run([&] { changed = 1; throw std::invalid_argument("formats do not match"); }, &error));
    EXPECT_EQ(changed, 1); // no roll-back
    EXPECT_EQ(error.domain, QString("ExceptionGuard"));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, QString("formats do not match"));
    EXPECT_EQ(error.exceptionName, QString("std::invalid_argument"));
}

TEST(ExceptionGuard, ExceptionWithoutReasonIsDescribedByItsName)
{
    ExceptionGuard::Error error;
    EXPECT_FALSE(ExceptionGuard::run([] { throw std::bad_alloc(); }, &error));
    EXPECT_EQ(error.exceptionName, QString("std::bad_alloc"));
    EXPECT_FALSE(error.localizedDescription.isEmpty());
    EXPECT_FALSE(ExceptionGuard::run([] { throw std::runtime_error("x"); })); // no out-parameter
}

TEST(ExceptionGuard, OtherThrownObjectsPropagate)
{
    EXPECT_THROW(ExceptionGuard::run([] { throw 42; }), int);
}
