qSeasonRaces
{
  Oval
  {
    Practice1Start=9:30:15.5
    Practice1Duration=30
  }
}
